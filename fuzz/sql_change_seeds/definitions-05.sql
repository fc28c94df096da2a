create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
select * from films order by title;
alter table films rename column year to released;
alter table films rename category to genre;
select title, released, genre from films where title = 'Ran';
alter table films rename to movies;
select count(*) as count from movies;
alter table movies rename column genre kind
