insert into Films (title, year) values ('Solaris', 1972), ('Stalker', 1979);
update Films set year = year + 10 where year > 1980;
update Films set (genre) = (select person from Roles where Roles.film = Films.id) where id < 3;
delete from Roles where fee is null;
insert into Roles (film, person) select id, title from Films where genre = :s;
alter table Films add (rating integer default :n);
create unique index ByGenre on Films (genre desc nocase);
drop index Films.ByYear;
truncate table Roles;
rename table Roles to Cast2;
select * from Films order by title
